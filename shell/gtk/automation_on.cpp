/*
 * Build where automationAllowed answers true on every call.
 */
#include "shell/gtk/automation.h"

namespace shell {

bool automationAllowed() { return true; }

}  // namespace shell
