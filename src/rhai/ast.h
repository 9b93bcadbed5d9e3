#pragma once

// The compiled form of a script: a tree whose variables are already resolved to frame slots,
// whose calls know their script function (if any) and builtin id, and whose constants are folded.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rhai/value.h"

namespace rhai {

enum class NK : std::uint8_t {
    Const,
    Var,
    This,
    ErrVar,  // a name that is neither a variable nor a function: fails when evaluated
    FnRef,   // a bare name that may be a script function (resolved when linking)
    Neg,
    Plus,
    Not,
    Bin,
    And,
    Or,
    Coalesce,
    ArrayLit,
    MapLit,
    Interp,
    Prop,
    Index,
    Call,
    Method,
    Closure,
    Block,
    If,
    Switch,
    While,
    DoLoop,
    Loop,
    For,
    Let,
    Assign,
    Break,
    Continue,
    Return,
    Throw,
    Try,
    Range,
    Nop,
    IsShared,
    InlineCall,  // f!(...): the function's body compiled into the caller's scope
    StrEqConst,  // fused: variable == / != string constant
};

enum BinOp : std::uint8_t {
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,
    kPow,
    kShl,
    kShr,
    kBitAnd,
    kBitOr,
    kBitXor,
    kEq,
    kNe,
    kLt,
    kLe,
    kGt,
    kGe,
    kIn,
    kNotIn,
    kNone = 255,
};

struct Node;
struct FnDef;

struct SwitchCase {
    Value key;  // for range cases: a range value
    bool is_range = false;
    Node* cond = nullptr;
    Node* body = nullptr;
};

struct Node {
    NK k = NK::Nop;
    std::uint8_t op = kNone;  // BinOp; for Assign: the compound operator or kNone
    bool elvis = false;       // ?. and ?[
    bool flag = false;  // Var/Let: const; Range: inclusive; DoLoop: until; Call: f!();
                        // Prop/Index/Method: follows a ?. or ?[ in the same chain
    std::int32_t a = -1;  // slot, builtin id
    std::int32_t b = -1;  // For: counter slot; Call: variable that may hold a function pointer
    int line = 0;
    std::string name;
    Value c;
    std::vector<Node*> kids;
    std::vector<SwitchCase> cases;
    Node* deflt = nullptr;
    const FnDef* fn = nullptr;
    std::vector<std::int32_t> caps;  // closures: enclosing slots captured
};

struct FnDef {
    std::string name;
    int nparams = 0;
    int nslots = 0;
    Node* body = nullptr;
    bool closure = false;
    std::vector<std::int32_t> cap_slots;  // closures: where captured boxes go in the frame
};

struct Program {
    std::deque<Node> nodes;
    std::deque<std::string> texts;  // storage that literal string views point into
    std::vector<std::unique_ptr<FnDef>> fns;
    std::multimap<std::string, const FnDef*, std::less<>> by_name;  // named (non-closure) fns
    Node* main = nullptr;
    int main_slots = 0;
    const Value* const_result = nullptr;  // the script is one constant: no need to run it
    int nscope = 0;
    std::vector<std::string> scope_names;

    const FnDef* find_fn(std::string_view name, int arity) const {
        auto [lo, hi] = by_name.equal_range(name);
        for (auto it = lo; it != hi; ++it)
            if (it->second->nparams == arity) return it->second;
        return nullptr;
    }
    bool has_fn_name(std::string_view name) const { return by_name.find(name) != by_name.end(); }
};

// Builtin function ids, resolved from names when compiling.
int builtin_id(std::string_view name);

}  // namespace rhai
