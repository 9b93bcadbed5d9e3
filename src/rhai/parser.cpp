/*
 * Turns Rhai source into a tree of Nodes stored in the Program. A recursive-descent Parser
 * resolves every variable to a numbered frame slot as it parses, folds constant sub-expressions as
 * soon as they are built, and records top-level functions and closures in P.fns. compile_program
 * runs the phases in a fixed order: parse_script, then resolve_inline to expand f!() calls, then
 * link_node over every node to bind calls and function names. FnCtx holds the scope stack and slot
 * count that declare and lookup share, and syntax errors throw CompileFailure carrying the current
 * token's line.
 */
#include "rhai/parser.h"

#include <algorithm>

#include "rhai/lexer.h"
#include "rhai/ops.h"

namespace rhai {

namespace {

// One visible name in a scope; slot is its index in the function's frame.
struct VarEntry {
    std::string name;
    int slot;
    bool is_const;
};

// Made by lookup the first time a closure uses a variable of an enclosing frame; later uses of
// that name find it in caps.
struct Capture {
    std::string name;
    int slot;         // in this closure's frame
    int parent_slot;  // in the enclosing frame
    bool is_const;
};

// Compile state for one function body. vars is a scope stack that is cut back when a block ends,
// while nslots only grows, so each declaration keeps a slot of its own. loop_depth lets break and
// continue be rejected outside loops; depth_limit caps the nesting DepthGuard counts.
struct FnCtx {
    FnCtx* parent = nullptr;
    bool closure = false;
    std::vector<VarEntry> vars;
    std::vector<Capture> caps;
    int nslots = 0;
    int loop_depth = 0;
    int depth_limit = 64;
};

int prec_of(std::string_view op, BinOp& b) {
    struct E {
        std::string_view s;
        int p;
        BinOp b;
    };
    static constexpr E table[] = {
        {"||", 30, kNone},   {"|", 30, kBitOr},  {"^", 30, kBitXor}, {"&&", 60, kNone},
        {"&", 60, kBitAnd},  {"==", 90, kEq},    {"!=", 90, kNe},    {"<", 130, kLt},
        {"<=", 130, kLe},    {">", 130, kGt},    {">=", 130, kGe},   {"??", 135, kNone},
        {"..", 140, kNone},  {"..=", 140, kNone}, {"+", 150, kAdd},  {"-", 150, kSub},
        {"*", 180, kMul},    {"/", 180, kDiv},   {"%", 180, kMod},   {"**", 190, kPow},
        {"<<", 210, kShl},   {">>", 210, kShr},
    };
    for (const auto& e : table) {
        if (e.s == op) {
            b = e.b;
            return e.p;
        }
    }
    return -1;
}

// Maps a compound-assignment symbol to its operator; kNone means the token is not one.
BinOp compound_op(std::string_view s) {
    if (s == "+=") return kAdd;
    if (s == "-=") return kSub;
    if (s == "*=") return kMul;
    if (s == "/=") return kDiv;
    if (s == "%=") return kMod;
    if (s == "**=") return kPow;
    if (s == "<<=") return kShl;
    if (s == ">>=") return kShr;
    if (s == "&=") return kBitAnd;
    if (s == "|=") return kBitOr;
    if (s == "^=") return kBitXor;
    return kNone;
}

class Parser {
public:
    Parser(Program& prog, const Limits& lim, std::vector<Token> toks)
        : P(prog), L(lim), t_(std::move(toks)) {}

    // Entry point for a whole script; a token left over after the top-level items, such as a stray
    // '}', is an error.
    Node* parse_script(FnCtx& main) {
        ctx_ = &main;
        main_ctx_ = &main;
        Node* blk = node(NK::Block);
        parse_items(blk, true);
        if (cur().kind != TK::End) fail("unexpected '" + cur().text + "'");
        return blk;
    }

    // Parses an interpolated block's source in the current context.
    Node* parse_embedded(FnCtx* ctx, int depth) {
        // Shares the caller's FnCtx, so the block resolves names to the caller's slots; names it
        // declares are dropped afterwards, but their slots stay counted.
        ctx_ = ctx;
        depth_ = depth;
        Node* blk = node(NK::Block);
        std::size_t mark = ctx_->vars.size();
        parse_items(blk, false);
        ctx_->vars.resize(mark);
        if (cur().kind != TK::End) fail("unexpected '" + cur().text + "' in interpolation");
        return blk;
    }

private:
    Program& P;
    const Limits& L;
    std::vector<Token> t_;
    std::size_t pos_ = 0;
    FnCtx* ctx_ = nullptr;
    int depth_ = 0;
    int anon_ = 0;

    // Throws, so every DepthGuard destructor runs and depth_ is restored on the way out.
    [[noreturn]] void fail(const std::string& m) { throw CompileFailure{m, cur().line}; }

    const Token& cur() const { return t_[pos_]; }
    // Clamps at the last token, so looking ahead never indexes past the vector.
    const Token& peek(std::size_t k = 1) const {
        return t_[std::min(pos_ + k, t_.size() - 1)];
    }
    bool is_p(std::string_view s) const { return cur().kind == TK::Punct && cur().text == s; }
    bool is_kw(std::string_view s) const { return cur().kind == TK::Kw && cur().text == s; }
    bool accept(std::string_view s) {
        if (is_p(s)) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(std::string_view s) {
        if (!accept(s)) {
            std::string got = cur().kind == TK::End ? "end of script" : cur().text;
            fail("expected '" + std::string(s) + "' but found '" + got + "'");
        }
    }
    // Consumes and returns an identifier; a keyword is not accepted here.
    std::string expect_ident(const char* what) {
        if (cur().kind != TK::Ident) fail(std::string("expected ") + what);
        return t_[pos_++].text;
    }

    // Allocates in P.nodes and keeps a raw pointer to the new element, so P.nodes must not move
    // its elements as it grows. The node takes the current token's line.
    Node* node(NK k) {
        P.nodes.emplace_back();
        Node* n = &P.nodes.back();
        n->k = k;
        n->line = cur().line;
        return n;
    }
    Node* constant(Value v) {
        Node* n = node(NK::Const);
        n->c = std::move(v);
        return n;
    }
    Value literal_string(std::string&& s) {
        // Strings of up to kSsoCap bytes are stored in the Value itself; longer ones are moved
        // into P.texts and the Value only views them, which holds while P.texts keeps its elements
        // in place.
        if (s.size() <= Value::kSsoCap) return Value::string(std::string_view(s));
        P.texts.push_back(std::move(s));
        return Value::view(P.texts.back());
    }

    // Counts nesting for the current function and fails once it passes ctx_->depth_limit; the
    // destructor lowers depth_ on every exit, including a thrown CompileFailure.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.depth_ > p.ctx_->depth_limit) p.fail("expression nested too deeply");
        }
        ~DepthGuard() { --p.depth_; }
    };

    // ---- variables ----
    int declare(const std::string& name, bool is_const) {
        // Slots are never reused: in let x = 1; { let y = 2 } let z = 3, x, y and z get slots 0, 1
        // and 2 even though y is out of scope when z is declared.
        int slot = ctx_->nslots++;
        ctx_->vars.push_back({name, slot, is_const});
        return slot;
    }

    // Searches the innermost names first, so a later let shadows an earlier one. If nothing
    // matches, a closure asks its parent recursively and on success gives the name a new slot and
    // a Capture: in |x| || x the inner closure gets slot 0 for x with parent_slot 0. A function
    // defined with fn has no parent, so it cannot see the script's variables. Returns -1 when
    // nothing matches.
    static int lookup(FnCtx* c, const std::string& name, bool& is_const) {
        for (auto it = c->vars.rbegin(); it != c->vars.rend(); ++it) {
            if (it->name == name) {
                is_const = it->is_const;
                return it->slot;
            }
        }
        for (const auto& cap : c->caps) {
            if (cap.name == name) {
                is_const = cap.is_const;
                return cap.slot;
            }
        }
        if (!c->closure || !c->parent) return -1;
        int ps = lookup(c->parent, name, is_const);
        if (ps < 0) return -1;
        int slot = c->nslots++;
        c->caps.push_back({name, slot, ps, is_const});
        return slot;
    }

    // ---- statements ----
    static bool self_terminated(const Node* n) {
        switch (n->k) {
            case NK::If:
            case NK::Switch:
            case NK::While:
            case NK::Loop:
            case NK::For:
            case NK::Block:
            case NK::Try:
            case NK::Nop:
                return true;
            default:
                return false;
        }
    }

    // Reads statements until '}' or the end. Function definitions are accepted only at the top
    // level of the main script, not in blocks, closures or interpolations. The last statement may
    // leave out ';'; any other needs it unless self_terminated.
    void parse_items(Node* blk, bool top) {
        for (;;) {
            if (cur().kind == TK::End || is_p("}")) return;
            if (accept(";")) continue;
            if (is_kw("fn") || (is_kw("private") && peek().kind == TK::Kw && peek().text == "fn")) {
                if (!top || ctx_->parent || depth_ > 0) fail("functions can only be defined at the top level");
                parse_fn_def();
                continue;
            }
            Node* s = parse_stmt();
            blk->kids.push_back(s);
            if (cur().kind == TK::End || is_p("}")) return;
            if (accept(";")) continue;
            if (!self_terminated(s)) fail("expected ';' before '" + cur().text + "'");
        }
    }

    // Names declared inside go out of scope at '}' by cutting vars back to the mark; their slots
    // stay allocated.
    Node* parse_block() {
        DepthGuard g(*this);
        expect("{");
        Node* blk = node(NK::Block);
        std::size_t mark = ctx_->vars.size();
        parse_items(blk, false);
        expect("}");
        ctx_->vars.resize(mark);
        return blk;
    }

    // Keyword statements go to their own parsers; anything else is an expression, which becomes an
    // Assign when '=' or a compound operator follows. Assign's op is kNone for plain '=' and, for
    // example, kAdd for '+='.
    Node* parse_stmt() {
        DepthGuard g(*this);
        if (cur().kind == TK::Kw) {
            const std::string& k = cur().text;
            if (k == "let" || k == "const") return parse_let();
            if (k == "if") return parse_if();
            if (k == "switch") return parse_switch();
            if (k == "while") return parse_while();
            if (k == "loop") return parse_loop();
            if (k == "do") return parse_do();
            if (k == "for") return parse_for();
            if (k == "try") return parse_try();
            if (k == "import" || k == "export") fail("modules are not supported");
        }
        if (is_p("{")) return parse_block();
        Node* e = parse_expr();
        if (cur().kind == TK::Punct) {
            const std::string& op = cur().text;
            BinOp b = compound_op(op);
            if (op == "=" || b != kNone) {
                check_assignable(e);
                ++pos_;
                Node* a = node(NK::Assign);
                a->op = b;
                a->kids = {e, parse_expr()};
                return a;
            }
        }
        return e;
    }

    // Rejects a const variable and a literal or folded constant, then checks the target's root.
    void check_assignable(Node* e) {
        if (e->k == NK::Var && e->flag) fail("cannot assign to a constant");
        if (e->k == NK::Const) fail("cannot assign to a constant value");
        check_assign_root(e);
    }
    // Walks an Index or Prop chain down to its root, so a[0].b = 1 is accepted when a is a
    // variable. A ?. or ?[ link anywhere in the chain makes the target invalid.
    void check_assign_root(Node* e) {
        switch (e->k) {
            case NK::Var:
            case NK::This:
            case NK::ErrVar:
            case NK::FnRef:
                return;
            case NK::Index:
            case NK::Prop:
                if (e->elvis) fail("invalid assignment target");
                return check_assign_root(e->kids[0]);
            default:
                fail("invalid assignment target");
        }
    }

    // The name is declared only after its initialiser is parsed, so in let x = x + 1 the right
    // side still refers to the outer x. A const must have an initialiser; a let without one has no
    // kids.
    Node* parse_let() {
        bool is_const = cur().text == "const";
        ++pos_;
        std::string name = expect_ident("a variable name");
        Node* init = nullptr;
        if (accept("=")) {
            init = parse_expr();
        } else if (is_const) {
            fail("a constant needs a value");
        }
        Node* n = node(NK::Let);
        n->flag = is_const;
        if (init) n->kids.push_back(init);
        n->a = declare(name, is_const);
        n->name = name;
        return n;
    }

    // Only a constant condition can be checked here; any non-constant condition passes.
    void ensure_bool(Node* cond) {
        if (cond->k == NK::Const && !cond->c.is(Type::Bool)) fail("a condition must be a boolean");
    }

    // An else if chain recurses into parse_if under an extra DepthGuard, so a long chain counts
    // against the depth limit.
    Node* parse_if() {
        ++pos_;
        Node* n = node(NK::If);
        Node* cond = parse_expr();
        ensure_bool(cond);
        n->kids = {cond, parse_block()};
        if (is_kw("else")) {
            ++pos_;
            if (is_kw("if")) {
                DepthGuard g(*this);
                n->kids.push_back(parse_if());
            } else {
                n->kids.push_back(parse_block());
            }
        }
        return n;
    }

    Node* parse_while() {
        ++pos_;
        Node* n = node(NK::While);
        Node* cond = parse_expr();
        ensure_bool(cond);
        // loop_depth is raised only around the body, so break in the condition is rejected.
        ++ctx_->loop_depth;
        Node* body = parse_block();
        --ctx_->loop_depth;
        n->kids = {cond, body};
        return n;
    }

    Node* parse_loop() {
        ++pos_;
        Node* n = node(NK::Loop);
        ++ctx_->loop_depth;
        n->kids = {parse_block()};
        --ctx_->loop_depth;
        return n;
    }

    Node* parse_do() {
        ++pos_;
        // flag is false for do ... while and true for do ... until.
        Node* n = node(NK::DoLoop);
        ++ctx_->loop_depth;
        Node* body = parse_block();
        --ctx_->loop_depth;
        if (is_kw("while")) {
            n->flag = false;
        } else if (is_kw("until")) {
            n->flag = true;
        } else {
            fail("expected 'while' or 'until' after a do block");
        }
        // Skips the while or until keyword checked just above.
        ++pos_;
        Node* cond = parse_expr();
        ensure_bool(cond);
        n->kids = {body, cond};
        return n;
    }

    // Accepts for x in e and for (x, i) in e. The iterable is parsed before the loop names are
    // declared, so it cannot see them. A constant iterable must be a string, array or range; a
    // fully constant map literal folds to a map constant and fails that test, while one with
    // non-constant values is caught as a MapLit.
    Node* parse_for() {
        ++pos_;
        Node* n = node(NK::For);
        std::string var, counter;
        if (accept("(")) {
            var = expect_ident("a loop variable");
            expect(",");
            counter = expect_ident("a counter variable");
            expect(")");
        } else {
            var = expect_ident("a loop variable");
        }
        if (!is_kw("in")) fail("expected 'in' in a for loop");
        ++pos_;
        Node* iter = parse_expr();
        if (iter->k == NK::Const) {
            Type t = iter->c.type();
            if (t != Type::Str && t != Type::Array && t != Type::Range)
                fail("this value cannot be iterated");
        }
        if (iter->k == NK::MapLit) fail("an object map cannot be iterated");
        std::size_t mark = ctx_->vars.size();
        n->a = declare(var, false);
        if (!counter.empty()) n->b = declare(counter, false);
        ++ctx_->loop_depth;
        Node* body = parse_block();
        --ctx_->loop_depth;
        ctx_->vars.resize(mark);
        n->kids = {iter, body};
        return n;
    }

    Node* parse_try() {
        ++pos_;
        Node* n = node(NK::Try);
        Node* body = parse_block();
        if (!is_kw("catch")) fail("expected 'catch'");
        ++pos_;
        std::size_t mark = ctx_->vars.size();
        if (accept("(")) {
            std::string v = expect_ident("a variable name");
            expect(")");
            n->a = declare(v, false);
        }
        Node* handler = parse_block();
        ctx_->vars.resize(mark);
        n->kids = {body, handler};
        return n;
    }

    // Case keys are parsed at precedence 31, one above '|', so '|' separates alternatives: 1 | 2
    // => body adds two cases sharing one body and condition. Keys must fold to constants, and once
    // a range key appears a later int or float key fails. The default '_' must be last and takes
    // no condition. A body that is not a block must be followed by ',' or '}'.
    Node* parse_switch() {
        ++pos_;
        Node* n = node(NK::Switch);
        n->kids.push_back(parse_expr());
        expect("{");
        bool seen_range = false;
        while (!accept("}")) {
            if (cur().kind == TK::End) fail("unterminated switch");
            if (n->deflt) fail("the default case must be the last");
            bool is_default = false;
            std::vector<Value> keys;
            std::vector<bool> ranges;
            if (is_p("_")) {
                ++pos_;
                is_default = true;
            } else {
                for (;;) {
                    Node* k;
                    {
                        DepthGuard g(*this);
                        k = parse_binary(31);
                    }
                    if (k->k != NK::Const) fail("a switch case must be a constant");
                    bool is_range = k->c.is(Type::Range);
                    if (is_range) {
                        seen_range = true;
                    } else if ((k->c.is(Type::Int) || k->c.is(Type::Float)) && seen_range) {
                        fail("numeric cases must come before range cases");
                    }
                    keys.push_back(k->c);
                    ranges.push_back(is_range);
                    if (!accept("|")) break;
                }
            }
            Node* cond = nullptr;
            if (is_kw("if")) {
                if (is_default) fail("the default case cannot have a condition");
                ++pos_;
                cond = parse_expr();
                ensure_bool(cond);
            }
            expect("=>");
            Node* body;
            bool was_block = is_p("{");
            if (was_block) {
                body = parse_block();
            } else {
                body = parse_stmt();
            }
            if (is_default) {
                n->deflt = body;
            } else {
                for (std::size_t i = 0; i < keys.size(); ++i)
                    n->cases.push_back({keys[i], ranges[i], cond, body});
            }
            if (accept(",")) continue;
            if (is_p("}")) continue;
            if (!was_block) fail("expected ',' between switch cases");
        }
        return n;
    }

    // Functions are keyed by name and arity, so f(a) and f(a, b) can coexist but a second f(a)
    // fails. A Unit token after the name stands for empty parentheses. The body is parsed in a new
    // FnCtx with no parent and depth_ reset to 0 under max_function_expr_depth; its token range
    // and parameter names are kept under "name/arity" so resolve_inline can parse the body again
    // at f!() call sites.
    void parse_fn_def() {
        // A leading private is skipped and changes nothing here.
        if (is_kw("private")) ++pos_;
        ++pos_;  // fn
        std::string name = expect_ident("a function name");
        std::vector<std::string> params;
        bool closed = false;
        if (cur().kind == TK::Unit) {
            ++pos_;
            closed = true;
        } else {
            expect("(");
        }
        while (!closed && !accept(")")) {
            std::string p = expect_ident("a parameter name");
            if (std::find(params.begin(), params.end(), p) != params.end())
                fail("duplicated parameter '" + p + "'");
            params.push_back(p);
            if (!accept(",")) {
                expect(")");
                break;
            }
        }
        int arity = static_cast<int>(params.size());
        if (P.find_fn(name, arity)) fail("function '" + name + "' is already defined");
        auto def = std::make_unique<FnDef>();
        def->name = name;
        def->nparams = arity;
        FnCtx fc;
        fc.depth_limit = L.max_function_expr_depth;
        for (const auto& p : params) {
            fc.vars.push_back({p, fc.nslots++, false});
        }
        FnCtx* saved = ctx_;
        int saved_depth = depth_;
        ctx_ = &fc;
        depth_ = 0;
        std::size_t body_start = pos_;
        def->body = parse_block();
        fn_tokens_[name + "/" + std::to_string(arity)] = {body_start, pos_};
        fn_params_[name + "/" + std::to_string(arity)] = params;
        ctx_ = saved;
        depth_ = saved_depth;
        def->nslots = fc.nslots;
        P.by_name.emplace(name, def.get());
        P.fns.push_back(std::move(def));
    }

    // ---- expressions ----
    Node* parse_expr() {
        DepthGuard g(*this);
        return parse_binary(0);
    }

    // Decides whether an optional operand follows: a range's upper bound, a break value or a
    // return value. The keywords else, in, catch and until end an expression.
    bool can_start_expr() const {
        switch (cur().kind) {
            case TK::End:
                return false;
            case TK::Punct: {
                const std::string& s = cur().text;
                return s == "(" || s == "[" || s == "#{" || s == "-" || s == "+" || s == "!" ||
                       s == "|" || s == "||" || s == "{" || s == ".." || s == "..=";
            }
            case TK::Kw: {
                const std::string& s = cur().text;
                return s != "else" && s != "in" && s != "catch" && s != "until";
            }
            default:
                return true;
        }
    }

    // Precedence climbing: operators binding at least min_prec are consumed. Right operands are
    // parsed at prec + 1, making operators left-associative (10 - 3 - 2 is 5), except '**', parsed
    // at its own level so 2 ** 3 ** 2 is 2 ** 9 = 512. Each new node is folded at once.
    Node* parse_binary(int min_prec) {
        Node* lhs = parse_unary();
        for (;;) {
            std::string op;
            if (cur().kind == TK::Punct) {
                op = cur().text;
                // '!' followed by the keyword in is a single operator, !in, which consumes both
                // tokens.
                if (op == "!" && peek().kind == TK::Kw && peek().text == "in") op = "!in";
            } else if (is_kw("in")) {
                op = "in";
            } else {
                return lhs;
            }
            BinOp b = kNone;
            int prec;
            if (op == "in") {
                prec = 110;
                b = kIn;
            } else if (op == "!in") {
                prec = 110;
                b = kNotIn;
            } else {
                prec = prec_of(op, b);
            }
            if (prec < 0 || prec < min_prec) return lhs;
            pos_ += op == "!in" ? 2 : 1;
            // A range's upper bound is optional: 1.. stops at the next token that cannot start an
            // expression.
            if (op == ".." || op == "..=") {
                Node* r = node(NK::Range);
                r->flag = op == "..=";
                Node* hi = nullptr;
                if (can_start_expr()) {
                    DepthGuard g(*this);
                    hi = parse_binary(prec + 1);
                }
                r->kids = {lhs, hi};
                lhs = fold(r);
                continue;
            }
            Node* rhs;
            {
                DepthGuard g(*this);
                rhs = parse_binary(op == "**" ? prec : prec + 1);
            }
            Node* n;
            if (op == "&&") {
                n = node(NK::And);
            } else if (op == "||") {
                n = node(NK::Or);
            } else if (op == "??") {
                n = node(NK::Coalesce);
            } else {
                n = node(NK::Bin);
                n->op = b;
            }
            n->kids = {lhs, rhs};
            lhs = fold(n);
        }
    }

    // Prefix operators nest right to left, so - - 5 is -(-5), which folds to the constant 5.
    Node* parse_unary() {
        if (cur().kind == TK::Punct) {
            const std::string& s = cur().text;
            if (s == "-" || s == "+" || s == "!") {
                char which = s[0];
                ++pos_;
                DepthGuard g(*this);
                // The minus applies only when it comes directly before the overflowing literal;
                // postfix operators then apply to the resulting integer.
                if (which == '-' && cur().kind == TK::Float && cur().int_overflow) {
                    // -9223372036854775808 is the smallest integer, not a float
                    ++pos_;
                    return parse_postfix(constant(Value::integer(INT64_MIN)));
                }
                Node* operand = parse_unary();
                Node* n = node(which == '-' ? NK::Neg : which == '+' ? NK::Plus : NK::Not);
                n->kids = {operand};
                return fold(n);
            }
            // A prefix range such as ..5 has no lower bound; fold starts it at 0. The bound is
            // parsed at 141 so it binds tighter than another range operator.
            if (s == ".." || s == "..=") {
                ++pos_;
                Node* r = node(NK::Range);
                r->flag = s == "..=";
                Node* hi = nullptr;
                if (can_start_expr()) {
                    DepthGuard g(*this);
                    hi = parse_binary(141);
                }
                r->kids = {nullptr, hi};
                return fold(r);
            }
        }
        return parse_postfix(parse_primary());
    }

    // A Unit token is the empty parentheses of a call with no arguments.
    bool is_call_open() const { return is_p("(") || cur().kind == TK::Unit; }

    std::vector<Node*> parse_args() {
        std::vector<Node*> args;
        if (cur().kind == TK::Unit) {
            ++pos_;
            return args;
        }
        expect("(");
        while (!accept(")")) {
            args.push_back(parse_expr());
            if (!accept(",")) {
                expect(")");
                break;
            }
        }
        return args;
    }

    // Applies ., ?., [ and ?[ links from left to right. Each link's flag records whether an
    // earlier link in the chain was ?. or ?[. Keywords may serve as property or method names, and
    // receiver.f!() is rejected. A method keeps its receiver as kids[0] followed by the arguments.
    Node* parse_postfix(Node* e) {
        bool seen_elvis = false;
        for (;;) {
            if (is_p(".") || is_p("?.")) {
                bool elvis = cur().text == "?.";
                bool after = seen_elvis;
                seen_elvis = seen_elvis || elvis;
                ++pos_;
                std::string name;
                if (cur().kind == TK::Ident || cur().kind == TK::Kw) {
                    name = cur().text;
                    ++pos_;
                } else {
                    fail("expected a property or method name");
                }
                if (is_p("!") && (peek().kind == TK::Unit || (peek().kind == TK::Punct && peek().text == "(")))
                    fail("a method cannot be called in the caller's scope");
                // x.is_shared() with empty parentheses becomes an IsShared node instead of a
                // method call.
                if (name == "is_shared" && cur().kind == TK::Unit) {
                    ++pos_;
                    Node* m = node(NK::IsShared);
                    m->kids = {e};
                    e = m;
                    continue;
                }
                if (is_call_open()) {
                    Node* m = node(NK::Method);
                    m->name = name;
                    m->elvis = elvis;
                    m->flag = after;
                    m->kids.push_back(e);
                    for (Node* a : parse_args()) m->kids.push_back(a);
                    m->a = builtin_id(name);
                    e = m;
                } else {
                    Node* p = node(NK::Prop);
                    p->name = name;
                    p->elvis = elvis;
                    p->flag = after;
                    // The property name is also kept as a string constant in c.
                    p->c = literal_string(std::string(name));
                    p->kids = {e};
                    e = p;
                }
                continue;
            }
            if (is_p("[") || is_p("?[")) {
                bool elvis = cur().text == "?[";
                bool after = seen_elvis;
                seen_elvis = seen_elvis || elvis;
                ++pos_;
                Node* idx = parse_expr();
                expect("]");
                check_index(e, idx);
                Node* n = node(NK::Index);
                n->elvis = elvis;
                n->flag = after;
                n->kids = {e, idx};
                e = n;
                continue;
            }
            return e;
        }
    }

    // Only a constant index can be checked: floats, booleans, unit and characters never index, a
    // string cannot index an array, string or integer constant, and a map literal takes only
    // string keys.
    void check_index(Node* target, Node* idx) {
        if (idx->k != NK::Const) return;
        Type t = idx->c.type();
        if (t == Type::Float || t == Type::Bool || t == Type::Unit || t == Type::Char)
            fail("malformed index expression");
        bool arrayish = target->k == NK::ArrayLit ||
                        (target->k == NK::Const &&
                         (target->c.is(Type::Array) || target->c.is(Type::Str) ||
                          target->c.is(Type::Int)));
        bool mapish = target->k == NK::MapLit || (target->k == NK::Const && target->c.is(Type::Map));
        if (arrayish && t == Type::Str) fail("malformed index expression");
        if (mapish && t != Type::Str) fail("malformed index expression");
    }

    // Parentheses return the inner node itself, with no node of their own. An array literal folds
    // to one constant when every element is constant; '{' opens a block expression, and '|' or
    // '||' opens a closure.
    Node* parse_primary() {
        const Token& tk = cur();
        switch (tk.kind) {
            case TK::End:
                fail("unexpected end of script");
            case TK::Int:
                ++pos_;
                return constant(Value::integer(tk.i));
            case TK::Float:
                ++pos_;
                return constant(Value::floating(tk.f));
            case TK::Char:
                ++pos_;
                return constant(Value::character(tk.c));
            case TK::Unit:
                ++pos_;
                return constant(Value());
            case TK::Str: {
                std::string s = tk.text;
                ++pos_;
                return constant(literal_string(std::move(s)));
            }
            case TK::Interp:
                return parse_interp();
            case TK::Ident:
                return parse_name();
            case TK::Kw:
                return parse_keyword_expr();
            case TK::Punct:
                break;
        }
        const std::string& s = tk.text;
        if (s == "(") {
            ++pos_;
            Node* e = parse_expr();
            expect(")");
            return e;
        }
        if (s == "[") {
            ++pos_;
            Node* n = node(NK::ArrayLit);
            while (!accept("]")) {
                n->kids.push_back(parse_expr());
                if (!accept(",")) {
                    expect("]");
                    break;
                }
            }
            return fold(n);
        }
        if (s == "#{") return parse_map();
        if (s == "{") return parse_block();
        if (s == "|" || s == "||") return parse_closure();
        fail("unexpected '" + s + "'");
    }

    // Keys may be identifiers, keywords, strings, or an interpolated string made of a single
    // literal part with no code. A repeated key fails. Keys go into cases in the same order as the
    // values in kids, and fold pairs them by that index.
    Node* parse_map() {
        ++pos_;
        Node* n = node(NK::MapLit);
        std::vector<std::string> keys;
        while (!accept("}")) {
            std::string key;
            if (cur().kind == TK::Ident || cur().kind == TK::Kw || cur().kind == TK::Str) {
                key = cur().text;
                ++pos_;
            } else if (cur().kind == TK::Interp && cur().parts.size() == 1 && !cur().parts[0].code) {
                key = cur().parts[0].text;
                ++pos_;
            } else {
                fail("expected a property name");
            }
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                fail("duplicated property '" + key + "'");
            keys.push_back(key);
            expect(":");
            n->kids.push_back(parse_expr());
            if (!accept(",")) {
                expect("}");
                break;
            }
        }
        n->cases.reserve(keys.size());
        for (auto& k : keys) n->cases.push_back({Value::string(k), false, nullptr, nullptr});
        return fold(n);
    }

    Node* parse_interp() {
        // Copies the token because its parts are moved from below. Each embedded block is
        // tokenized again from its own line and parsed by a separate Parser that writes into the
        // same Program and shares ctx_, so names resolve to the enclosing function's slots.
        Token tk = cur();
        ++pos_;
        Node* n = node(NK::Interp);
        for (auto& part : tk.parts) {
            if (!part.code) {
                n->kids.push_back(constant(literal_string(std::move(part.text))));
                continue;
            }
            std::vector<Token> sub = tokenize(part.text, part.line);
            // The inner Parser has no main context, so an f!() call inside an interpolation fails.
            Parser inner(P, L, std::move(sub));
            inner.anon_ = anon_ + 1000;
            DepthGuard g(*this);
            n->kids.push_back(inner.parse_embedded(ctx_, depth_));
        }
        return n;
    }

    // A single '||' token means no parameters. The body is one statement, often a block, parsed in
    // an FnCtx whose parent is the current one, so outer names become captures. Afterwards each
    // capture adds its closure slot to cap_slots and its parent slot to the node's caps, in the
    // same order.
    Node* parse_closure() {
        std::vector<std::string> params;
        if (accept("||")) {
        } else {
            expect("|");
            while (!accept("|")) {
                std::string p = expect_ident("a parameter name");
                if (std::find(params.begin(), params.end(), p) != params.end())
                    fail("duplicated parameter '" + p + "'");
                params.push_back(p);
                if (!accept(",")) {
                    expect("|");
                    break;
                }
            }
        }
        auto def = std::make_unique<FnDef>();
        def->name = "anon$" + std::to_string(P.fns.size());
        def->nparams = static_cast<int>(params.size());
        def->closure = true;
        FnCtx fc;
        fc.parent = ctx_;
        fc.closure = true;
        fc.depth_limit = ctx_->depth_limit;
        for (const auto& p : params) fc.vars.push_back({p, fc.nslots++, false});
        FnCtx* saved = ctx_;
        ctx_ = &fc;
        Node* body;
        {
            DepthGuard g(*this);
            body = parse_stmt();
        }
        ctx_ = saved;
        def->body = body;
        def->nslots = fc.nslots;
        Node* n = node(NK::Closure);
        for (const auto& cap : fc.caps) {
            def->cap_slots.push_back(cap.slot);
            n->caps.push_back(cap.parent_slot);
        }
        n->fn = def.get();
        P.fns.push_back(std::move(def));
        return n;
    }

    // Control-flow keywords also parse here as expressions. break and continue need an enclosing
    // loop in the same function; break, return and throw take an optional value, but a following
    // '{' is never taken as that value.
    Node* parse_keyword_expr() {
        const std::string& k = cur().text;
        if (k == "true" || k == "false") {
            ++pos_;
            return constant(Value::boolean(k == "true"));
        }
        if (k == "this") {
            ++pos_;
            return node(NK::This);
        }
        if (k == "if") return parse_if();
        if (k == "switch") return parse_switch();
        if (k == "while") return parse_while();
        if (k == "loop") return parse_loop();
        if (k == "do") return parse_do();
        if (k == "for") return parse_for();
        if (k == "try") return parse_try();
        if (k == "break" || k == "continue") {
            if (ctx_->loop_depth == 0) fail("'" + k + "' outside a loop");
            bool is_break = k == "break";
            ++pos_;
            Node* n = node(is_break ? NK::Break : NK::Continue);
            if (is_break && can_start_expr() && !is_p("{")) n->kids.push_back(parse_expr());
            return n;
        }
        if (k == "return" || k == "throw") {
            bool is_return = k == "return";
            ++pos_;
            Node* n = node(is_return ? NK::Return : NK::Throw);
            if (can_start_expr() && !is_p("{")) n->kids.push_back(parse_expr());
            return n;
        }
        if (k == "fn") fail("functions can only be defined at the top level");
        fail("unexpected keyword '" + k + "'");
    }

    // Followed by '(' or empty parentheses the name is a call: is_def_var with a constant string
    // becomes a constant boolean at compile time, and its lookup can add a capture; is_shared(x)
    // becomes IsShared; eval is rejected. Otherwise a name in scope becomes a Var with its slot,
    // and an unknown name becomes an FnRef for link_node.
    Node* parse_name() {
        std::string name = cur().text;
        int line = cur().line;
        ++pos_;
        if (is_p("::")) fail("modules are not supported");
        bool bang = false;
        // The '!' of name!(...) is consumed only when a call follows it.
        if (is_p("!") && (peek().kind == TK::Unit || (peek().kind == TK::Punct && peek().text == "("))) {
            ++pos_;
            bang = true;
        }
        if (is_call_open()) {
            std::vector<Node*> args = parse_args();
            if (name == "is_def_var" && args.size() == 1 && args[0]->k == NK::Const &&
                args[0]->c.is_str()) {
                bool c = false;
                bool found = lookup(ctx_, std::string(args[0]->c.sv()), c) >= 0;
                return constant(Value::boolean(found));
            }
            if (name == "is_shared" && args.size() == 1) {
                Node* n = node(NK::IsShared);
                n->kids = args;
                return n;
            }
            if (name == "eval") fail("eval is not supported");
            Node* n = node(NK::Call);
            // The call keeps the line of its name; node() took the line of the token after the
            // arguments.
            n->line = line;
            n->name = name;
            n->flag = bang;
            n->kids = std::move(args);
            n->a = builtin_id(name);
            {
                // f(x) where f is a variable holding a function pointer
                bool c = false;
                // b is the slot of a variable with the same name, or -1, so a variable holding a
                // function pointer can be called like a function.
                n->b = lookup(ctx_, name, c);
            }
            if (bang) {
                if (ctx_ != main_ctx_) fail("f!() can only be called from the main script");
                // Keeps a copy of the names visible at this point so the inlined body can resolve
                // them later.
                inline_candidates_.push_back({n, snapshot()});
            }
            return n;
        }
        if (bang) fail("expected '(' after '!'");
        bool is_const = false;
        int slot = lookup(ctx_, name, is_const);
        if (slot >= 0) {
            Node* n = node(NK::Var);
            n->a = slot;
            n->flag = is_const;
            n->name = name;
            return n;
        }
        Node* n = node(NK::FnRef);
        n->name = name;
        return n;
    }

public:
    // A pending f!() call and the variables in scope where it was written.
    struct InlineSite {
        Node* call;
        std::vector<VarEntry> scope;
    };
    std::vector<InlineSite> inline_candidates_;
    // Keyed by "name/arity"; the value is the half-open token range of the function's body block.
    std::map<std::string, std::pair<std::size_t, std::size_t>> fn_tokens_;
    std::map<std::string, std::vector<std::string>> fn_params_;
    FnCtx* main_ctx_ = nullptr;

    // Compiles each f!(...) call as f's body in the caller's scope at the call site.
    void resolve_inline(FnCtx& main) {
        // For each recorded site the function's body tokens are copied, an End token is appended,
        // and the copy is parsed as a block whose scope is the caller's snapshot plus the
        // parameters in new slots after main's current nslots, so the body resolves to the
        // caller's variables. main.nslots grows to cover those slots. The call node becomes
        // InlineCall, with the parameter slots in caps and the parsed block appended after the
        // argument nodes. An unknown name or arity fails at the call's line.
        for (auto& site : inline_candidates_) {
            Node* call = site.call;
            std::size_t nargs = call->kids.size();
            auto it = fn_tokens_.find(call->name + "/" + std::to_string(nargs));
            if (it == fn_tokens_.end()) throw CompileFailure{"function not found: " + call->name, call->line};
            std::vector<Token> body(t_.begin() + static_cast<std::ptrdiff_t>(it->second.first),
                                    t_.begin() + static_cast<std::ptrdiff_t>(it->second.second));
            body.push_back(Token{});
            const FnDef* def = P.find_fn(call->name, static_cast<int>(nargs));
            Parser sub(P, L, std::move(body));
            FnCtx tmp;
            tmp.vars = site.scope;
            tmp.nslots = main.nslots;
            tmp.depth_limit = L.max_function_expr_depth;
            sub.ctx_ = &tmp;
            sub.main_ctx_ = nullptr;  // no f!() inside an inlined body
            std::vector<std::int32_t> params;
            (void)def;
            for (const auto& pname : fn_params_[it->first]) {
                params.push_back(tmp.nslots);
                tmp.vars.push_back({pname, tmp.nslots++, false});
            }
            Node* blk = sub.parse_block_public();
            (void)params;
            main.nslots = tmp.nslots;
            call->k = NK::InlineCall;
            call->caps = params;
            call->kids.push_back(blk);
        }
    }
    Node* parse_block_public() { return parse_block(); }

private:
    std::vector<VarEntry> snapshot() const { return ctx_->vars; }

    // ---- constant folding ----
    Node* fold(Node* n) {
        // Runs on each node right after it is built, so its operands are already folded. Two
        // constant operands are evaluated now: 2 * 3 becomes the constant 6.
        auto is_const = [](Node* k) { return k && k->k == NK::Const; };
        switch (n->k) {
            case NK::Bin:
                if (is_const(n->kids[0]) && is_const(n->kids[1])) {
                    RuntimeError err;  // an error is left for run time, where it fails as usual
                    Value v =
                        binary_op(static_cast<BinOp>(n->op), n->kids[0]->c, n->kids[1]->c, err);
                    return err.failed ? n : constant(std::move(v));
                }
                if ((n->op == kEq || n->op == kNe)) {
                    // variable == "text": the commonest filter, compared in place
                    Node* var = n->kids[0]->k == NK::Var ? n->kids[0] : n->kids[1];
                    Node* lit = var == n->kids[0] ? n->kids[1] : n->kids[0];
                    // Either order matches: name == "x" and "x" == name both become StrEqConst
                    // holding the variable's slot in a and the literal in c.
                    if (var->k == NK::Var && is_const(lit) && lit->c.is_str()) {
                        Node* f = node(NK::StrEqConst);
                        f->op = n->op;
                        f->a = var->a;
                        f->c = lit->c;
                        return f;
                    }
                }
                break;
            case NK::Neg:
                if (is_const(n->kids[0])) {
                    const Value& v = n->kids[0]->c;
                    // Negating the constant INT64_MIN yields the float 9223372036854775808.0
                    // instead of an overflow, so -(-9223372036854775808) compiles.
                    if (v.is(Type::Int) && v.i() == INT64_MIN)
                        return constant(Value::floating(-static_cast<double>(v.i())));
                    RuntimeError err;
                    Value r = negate(v, err);
                    return err.failed ? n : constant(std::move(r));
                }
                break;
            case NK::Plus:
                // Unary plus on a number is that number's node itself.
                if (is_const(n->kids[0]) &&
                    (n->kids[0]->c.is(Type::Int) || n->kids[0]->c.is(Type::Float)))
                    return n->kids[0];
                break;
            case NK::Not:
                if (is_const(n->kids[0]) && n->kids[0]->c.is(Type::Bool))
                    return constant(Value::boolean(!n->kids[0]->c.b()));
                break;
            case NK::Range: {
                Node* lo = n->kids[0];
                Node* hi = n->kids[1];
                // Only integer bounds fold. A missing lower bound is 0 and a missing upper bound
                // is INT64_MAX, inclusive: ..5 runs from 0 up to 5 exclusive, and 3.. from 3
                // through INT64_MAX.
                if ((!lo || (is_const(lo) && lo->c.is(Type::Int))) &&
                    (!hi || (is_const(hi) && hi->c.is(Type::Int)))) {
                    std::int64_t l = lo ? lo->c.i() : 0;
                    std::int64_t h = hi ? hi->c.i() : INT64_MAX;
                    return constant(
                        Value::range(l, h, hi ? n->flag : true));  // open end: up to the maximum
                }
                break;
            }
            case NK::ArrayLit: {
                // Array and map literals fold only when every element or value is constant.
                for (Node* k : n->kids)
                    if (!is_const(k)) return n;
                std::vector<Value> v;
                for (Node* k : n->kids) v.push_back(k->c);
                return constant(Value::array(std::move(v)));
            }
            case NK::MapLit: {
                for (Node* k : n->kids)
                    if (!is_const(k)) return n;
                MapData m;
                for (std::size_t i = 0; i < n->kids.size(); ++i)
                    m.emplace(std::string(n->cases[i].key.sv()), n->kids[i]->c);
                return constant(Value::map(std::move(m)));
            }
            default:
                break;
        }
        return n;
    }
};

// Runs once per node after parsing and inlining, when every function is known. A call binds to the
// user function with the same name and argument count; Fn("name") with a constant string and no
// user Fn of one argument becomes a constant function pointer. A method's arity leaves out the
// receiver. A bare name that names a function becomes a function-pointer constant; otherwise it
// becomes ErrVar.
void link_node(Program& P, Node& n) {
    switch (n.k) {
        case NK::Call: {
            int nargs = static_cast<int>(n.kids.size());
            n.fn = P.find_fn(n.name, nargs);
            if (!n.fn && n.name == "Fn" && nargs == 1 && n.kids[0]->k == NK::Const &&
                n.kids[0]->c.is_str()) {
                auto* f = new FnObj();
                f->kind = static_cast<std::uint8_t>(Type::FnPtr);
                f->name = std::string(n.kids[0]->c.sv());
                n.k = NK::Const;
                n.c = Value::fn_ptr(f);
            }
            break;
        }
        case NK::Method:
            n.fn = P.find_fn(n.name, static_cast<int>(n.kids.size()) - 1);
            break;
        case NK::FnRef:
            if (P.has_fn_name(n.name)) {
                auto* f = new FnObj();
                f->kind = static_cast<std::uint8_t>(Type::FnPtr);
                f->name = n.name;
                n.k = NK::Const;
                n.c = Value::fn_ptr(f);
            } else {
                n.k = NK::ErrVar;
            }
            break;
        default:
            break;
    }
}

}  // namespace

// The names in scope_names take slots 0 to n-1 in order. main_slots is read after resolve_inline
// because inlining allocates more slots in main, and link_node runs after it so the nodes it
// creates are linked too. A script made of one constant statement that is not a function pointer
// gets a pointer to that constant in const_result.
std::shared_ptr<Program> compile_program(std::string_view src,
                                         const std::vector<std::string>& scope_names,
                                         const Limits& limits) {
    auto prog = std::make_shared<Program>();
    prog->scope_names = scope_names;
    prog->nscope = static_cast<int>(scope_names.size());
    FnCtx main;
    main.depth_limit = limits.max_expr_depth;
    for (const auto& n : scope_names) main.vars.push_back({n, main.nslots++, false});
    Parser parser(*prog, limits, tokenize(src));
    prog->main = parser.parse_script(main);
    parser.resolve_inline(main);
    prog->main_slots = main.nslots;
    for (auto& n : prog->nodes) link_node(*prog, n);
    if (prog->main->kids.size() == 1 && prog->main->kids[0]->k == NK::Const &&
        !prog->main->kids[0]->c.is(Type::FnPtr))
        prog->const_result = &prog->main->kids[0]->c;
    return prog;
}

}  // namespace rhai
