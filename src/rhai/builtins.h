/*
 * One X-macro names each library function once; the interpreter expands it into this enum, a
 * name-to-id table and an id-to-name array, so ids and names line up by position.
 */
#pragma once

// Ids of the standard-library functions, resolved from names at compile time so that a call
// dispatches by a switch instead of a name lookup.

namespace rhai {

// Each entry must be a valid identifier, since it is pasted into kB_ names and turned into a
// string; an entry with no case in the interpreter's dispatch ends every call to it as "Function
// not found".
#define RHAI_BUILTINS(X)                                                                         \
    X(type_of) X(to_string) X(to_debug) X(print) X(debug) X(is_def_fn) X(Fn) X(call) X(curry)    \
    X(len) X(bytes) X(is_empty) X(contains) X(starts_with) X(ends_with) X(index_of)              \
    X(sub_string) X(split) X(split_rev) X(to_upper) X(to_lower) X(to_chars) X(chars) X(get)      \
    X(trim) X(trim_start) X(trim_end) X(replace) X(make_upper) X(make_lower) X(truncate)         \
    X(clear) X(pad) X(remove) X(crop) X(pop) X(append) X(push) X(insert) X(shift) X(extract)     \
    X(reverse) X(filter) X(map) X(some) X(all) X(find) X(find_map) X(reduce) X(reduce_rev)       \
    X(for_each) X(sort) X(keys) X(values) X(mixin) X(to_json) X(abs) X(sign) X(to_int)           \
    X(to_float) X(is_even) X(is_odd) X(is_zero) X(min) X(max) X(parse_int) X(parse_float)        \
    X(sqrt) X(sin) X(cos) X(tan) X(PI) X(E) X(floor) X(ceil) X(round) X(exp) X(ln) X(log)        \
    X(range) X(get_bits) X(set_bits) X(bits) X(is_string) X(is_int) X(is_float) X(is_bool)       \
    X(is_char) X(is_array) X(is_map) X(is_unit) X(is_fn) X(to_char) X(join) X(dedup) X(retain)   \
    X(drain) X(set) X(fill_with) X(is_nan) X(int) X(fraction) X(splice) X(all_of) X(none)        \
    X(is_infinite) X(is_finite) X(to_blob) X(zip) X(is_def_var) X(fill) X(chop) X(none_of)

// kNoBuiltin marks a name with no library function; the others count from 0 in list order, and
// kBuiltinCount equals the number of names.
enum BuiltinId : int {
    kNoBuiltin = -1,
#define RHAI_BUILTIN_ENUM(name) kB_##name,
    RHAI_BUILTINS(RHAI_BUILTIN_ENUM)
#undef RHAI_BUILTIN_ENUM
        kBuiltinCount
};

}  // namespace rhai
