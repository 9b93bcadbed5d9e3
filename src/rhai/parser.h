#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rhai/ast.h"
#include "rhai/engine.h"
#include "rhai/lexer.h"

namespace rhai {

// Throws CompileFailure.
std::shared_ptr<Program> compile_program(std::string_view src,
                                         const std::vector<std::string>& scope_names,
                                         const Limits& limits);

}  // namespace rhai
