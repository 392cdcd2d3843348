#pragma once

namespace tarnwick::fault {

// Puts the plan of TARNWICK_FAULT and the log of TARNWICK_FAULT_LOG in force over the platform
// layer's system-call table (fault_plan.cpp says how a plan reads). Called first thing in main.
void InstallFaultPlan();

}  // namespace tarnwick::fault
