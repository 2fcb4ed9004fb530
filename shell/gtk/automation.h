// Whether WebDriver may drive the program. The shipped program links automation_off.cpp; only
// the end-to-end test build links automation_on.cpp. Nothing at run time can turn it on.
#pragma once

namespace shell {

bool automationAllowed();

}  // namespace shell
