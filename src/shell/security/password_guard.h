#pragma once

#include <functional>

namespace kalvix {

// What the software password guards.
enum class GuardedAction {
    Options,                 // the options dialog: levels 2 and 3
    IssueLogger,             // issuing a logger: level 3
    NetworkConfiguration,    // the network logger configuration: levels 2 and 3
    SecuritySettings,        // enable/disable security, level choice, password change: always
    FastRateLimit,           // the 1-Wire limited fast rates option: always
    NetworkUserCalibration,  // unlocking network user-calibration fields: always
};

// Whether the action asks for the password at the given level (or at the stored level).
bool Password_Required(GuardedAction action, int securityLevel);
bool Password_Required(GuardedAction action);

// Shows the password window with Screen_Type 1 (enter) or 2 (new password), modally, and
// returns Password_Accepted of App_Config afterwards. Uses the installed window; without
// one, the prompt service asks (so logic and tests work without widgets).
using PasswordWindowHandler = std::function<void(int screenType)>;
void setPasswordWindowHandler(PasswordWindowHandler handler);
bool Show_Software_Password(int screenType);

// The check every guarded command makes: true at once when the stored level does not ask
// for the password, otherwise true only when the user enters it. Sets Password_Accepted.
bool Password_Allows(GuardedAction action);

// First run (no security record at all): stores level 1 and has the user set a password.
// Returns false when nothing needed doing or the password was not stored.
bool Run_First_Password_Setup();

} // namespace kalvix
