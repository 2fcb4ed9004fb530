/*
 * Build where automationAllowed answers false on every call.
 */
#include "shell/gtk/automation.h"

namespace shell {

bool automationAllowed() { return false; }

}  // namespace shell
