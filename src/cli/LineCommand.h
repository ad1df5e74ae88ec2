#pragma once

#include <string>
#include <vector>

// `ovov line serve --db URL [--batch NAME] [--listen ADDR:PORT] [--token-file FILE]`: the page of a
// production line, served from its database until Ctrl-C. `arguments` begin with "line". Returns
// the exit status.
int RunLineCommand(const std::vector<std::string>& arguments);
