// The evaluator: walks a checked tree without recursion on the node stack
// and computes each operator's value with the family's number rules.
#include "sim/cdb/c_eval.h"

#include <utility>
#include <vector>

#include "sim/cdb/c_arith.h"
#include "sim/cdb/c_lex.h"
#include "sim/cdb/c_parse.h"
#include "sim/cdb/c_print.h"
#include "sim/cdb/c_scope.h"
#include "sim/cdb/c_print.h"
#include "sim/cdb/c_scope.h"
#include "sim/cdb/coff.h"
#include "sim/cdb/frames.h"

namespace {

constexpr const char* SOURCE = "cdbeval.c";
constexpr uint32_t SC_AUTOMATIC = 1;
constexpr uint32_t SC_ARGUMENT = 9;
constexpr uint32_t SC_BIT_FIELD = 18;

// Default call hook. It reports and returns 0, so a call node in eval_unary yields 0 and the walk
// fails instead of waiting for a run.
int no_call_starter(c_node*) {
  c_error("calls into the target are not available in this build");
  return 0;
}
// Replaced through set_c_call_starter, which never stores null: passing null puts this default
// back.
c_call_starter call_starter = no_call_starter;

// Reads a node's located value in from target memory. Located results such as *p or a[i] are left
// as addresses, so operands are fetched just before their value is used.
bool fetch(c_node* n) { return c_fetch(n->value) != 0; }

// Where a located value lives in memory.
bool location_of(const c_value& v, uint32_t& space, uint32_t& address) {
  // Frame-relative values are resolved through c_frame_address, and a failure there fails the
  // caller. Values of other classes already carry their space and address.
  if (v.sclass == SC_AUTOMATIC || v.sclass == SC_ARGUMENT) return c_frame_address(v.space, v.address, &space, &address) != 0;
  space = v.space;
  address = v.address;
  return true;
}

void set_int(c_value& v, uint64_t raw) { c_int_put(v, raw); }

// Words to step a pointer by: the size of what it points at once one pointer level is stripped. A
// plain void pointer steps by 1. For an element of 2 words, p + 3 adds 6.
uint32_t element_size(uint32_t pointer_type, const c_value& pointer) {
  c_value element = pointer;
  element.type = c_strip_level(pointer_type);
  const int size = c_base(element.type) == CT_VOID && c_level(element.type) == 0 ? 1 : c_sizeof_words(element);
  return static_cast<uint32_t>(size);
}

// Words 3 and 4 hold the two parts of a 24-bit family's target float, and results are written back
// into the same two words.
c_tfloat tf(const c_value& v) { return {v.v[3], v.v[4]}; }

// Handles +, - and *, and treats any other op as division. For the 24-bit kind, subtraction adds
// the negated right operand and division goes through host doubles. A zero divisor is reported
// either way. Returns 0 after reporting, or 1 with out set.
int float_arith(uint32_t op, const c_value& a, const c_value& b, c_value& out) {
  if (c_family_kind() == C_KIND_24) {
    c_tfloat r;
    switch (op) {
      case '*': r = c_tf_mul(tf(a), tf(b)); break;
      case '+': r = c_tf_add(tf(a), tf(b)); break;
      case '-': r = c_tf_add(tf(a), c_tf_negate(tf(b))); break;
      default: {
        const double divisor = c_tf_to_double(tf(b));
        if (divisor == 0) {
          c_error("attempt to divide by 0.0");
          return 0;
        }
        r = c_tf_from_double(c_tf_to_double(tf(a)) / divisor);
      }
    }
    out.v[3] = r.e, out.v[4] = r.m;
    return 1;
  }
  const double x = c_ieee_get(a), y = c_ieee_get(b);
  double r = 0;
  switch (op) {
    case '*': r = x * y; break;
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    default:
      if (y == 0) {
        c_error("attempt to divide by 0.0");
        return 0;
      }
      r = x / y;
  }
  c_ieee_put(out, r);
  return 1;
}

// Works in host 64 bits from raw or sign-extended operands, then set_int writes the result through
// c_int_put for out's type, so a sum that overflows the type wraps at its width.
int integer_arith(uint32_t op, const c_value& a, const c_value& b, c_value& out) {
  const uint32_t type = out.type;
  const int bits = c_int_bits(type);
  const bool is_signed = c_is_signed_integral(type);
  const uint64_t ua = c_int_raw(a), ub = c_int_raw(b);
  const int64_t sa = c_int_signed(a), sb = c_int_signed(b);
  uint64_t r = 0;
  switch (op) {
    case '*': r = ua * ub; break;
    case '/':
    case '%':
      if (ub == 0) {
        c_error(op == '/' ? "attempt to divide by 0" : "attempt to perform modulus by 0");
        return 0;
      }
      // Operands of at most 48 bits: the most negative one divided by -1
      // cannot overflow the host's 64 bits, and wraps when masked.
      if (is_signed) r = static_cast<uint64_t>(op == '/' ? sa / sb : sa % sb);
      else r = op == '/' ? ua / ub : ua % ub;
      break;
    case '+': r = ua + ub; break;
    case '-': r = ua - ub; break;
    case '&': r = ua & ub; break;
    case '^': r = ua ^ ub; break;
    case '|': r = ua | ub; break;
    default: {  // << >>
      // Only the low word of b counts. A count at least the type's width, or a two-word count with
      // a non-zero high word, is too far. For 16 bits, 1 << 20 then gives 0, and -8 >> 20 on a
      // signed type gives all ones.
      const uint32_t count = b.v[3] & c_family->mask;
      const bool too_far = count >= static_cast<uint32_t>(bits) || (c_two_word(b.type) && (b.v[4] & c_family->mask) != 0);
      // Code 308 takes the left shift. Any other op reaching the default shifts right,
      // arithmetically for signed types.
      if (op == 308) r = too_far ? 0 : ua << count;
      else if (too_far) r = is_signed && sa < 0 ? ~uint64_t{0} : 0;
      else r = is_signed ? static_cast<uint64_t>(sa >> count) : ua >> count;
    }
  }
  set_int(out, r);
  return 1;
}

// -1, 0, 1 of two values of one arithmetic or pointer type.
int compare(const c_value& a, const c_value& b) {
  // Pointers compare by address masked to the family's address width, and 24-bit floats compare
  // through c_tf_compare. Signed integers compare by sign-extended value, so -1 < 1. Unsigned
  // integers compare by raw bits, where all ones is the largest.
  const auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (c_is_pointer(a.type)) return order(a.v[3] & c_family->address, b.v[3] & c_family->address);
  if (c_is_float_type(a.type)) {
    if (c_family_kind() == C_KIND_24) return c_tf_compare(tf(a), tf(b));
    return order(c_ieee_get(a), c_ieee_get(b));
  }
  if (c_is_signed_integral(a.type)) return order(c_int_signed(a), c_int_signed(b));
  return order(c_int_raw(a), c_int_raw(b));
}

// Turns a -1/0/1 ordering into the truth of a relational op; any code not named here is taken as
// not-equal.
int compare_holds(uint32_t op, int c) {
  switch (op) {
    case '<': return c < 0;
    case '>': return c > 0;
    case 306: return c <= 0;
    case 307: return c >= 0;
    case 304: return c == 0;
    default: return c != 0;
  }
}

// A truth value is 1 or 0 in the low word with the high word cleared, so a two-word result reads
// as 1 or 0 as well.
void set_truth(c_value& v, bool truth) {
  v.v[3] = truth ? 1 : 0;
  v.v[4] = 0;
}

// Pointer minus pointer gives an element count: with 2-word elements, addresses 0x110 and 0x100
// give 16 / 2 = 8. In the other cases either side may be the pointer. The integer is scaled by the
// element size, and the result keeps the pointer's space in word 4.
int eval_pointer_arith(c_node* n) {
  c_value& l = n->first->value;
  c_value& r = n->third->value;
  c_value& out = n->value;
  const uint32_t mask = c_family->address;
  if (n->op == '-' && c_is_pointer(r.type)) {
    const uint32_t size = element_size(l.type, l);
    const int64_t diff = static_cast<int64_t>(l.v[3] & mask) - static_cast<int64_t>(r.v[3] & mask);
    // A zero element size divides by 1 rather than by zero.
    set_int(out, static_cast<uint64_t>(diff / static_cast<int64_t>(size == 0 ? 1 : size)));
    return 1;
  }
  const bool pointer_left = c_is_pointer(l.type);
  const c_value& p = pointer_left ? l : r;
  const c_value& i = pointer_left ? r : l;
  const uint64_t scaled = uint64_t{i.v[3]} * element_size(p.type, p);
  const uint64_t address = n->op == '-' ? uint64_t{p.v[3]} - scaled : uint64_t{p.v[3]} + scaled;
  out.v[3] = static_cast<uint32_t>(address) & mask;
  out.v[4] = p.v[4];
  return 1;
}

// First handles the ops that choose which operands to fetch. For the rest it fetches both
// operands. Relational ops then go to compare, pointer + and - go to eval_pointer_arith, and
// everything else goes to float or integer arithmetic by out's type.
int eval_binary_value(c_node* n) {
  c_node* l = n->first;
  c_node* r = n->third;
  c_value& out = n->value;
  const uint32_t op = n->op;
  switch (op) {
    case 302:
    case 303: {
      // 303 with a zero left, or 302 with a non-zero left, settles without touching the right
      // operand, which pending_operand marked ready unevaluated. In the other cases the result is
      // the right operand's truth.
      const bool left = c_is_zero(l->value) == 0;
      if (op == 303 && !left) return set_truth(out, false), 1;
      if (op == 302 && left) return set_truth(out, true), 1;
      if (!fetch(r)) return 0;
      set_truth(out, c_is_zero(r->value) == 0);
      return 1;
    }
    // The comma's value is the right operand's whole c_value, its type and location fields
    // included.
    case CN_COMMA: {
      if (!fetch(r)) return 0;
      out = r->value;
      return 1;
    }
    default: break;
  }
  if (!fetch(l) || !fetch(r)) return 0;
  switch (op) {
    case '<':
    case '>':
    case 304:
    case 305:
    case 306:
    case 307: set_truth(out, compare_holds(op, compare(l->value, r->value)) != 0); return 1;
    case '+':
    case '-':
      if (c_is_pointer(l->value.type) || c_is_pointer(r->value.type)) return eval_pointer_arith(n);
      break;
    default: break;
  }
  if (c_is_float_type(out.type)) return float_arith(op, l->value, r->value, out);
  return integer_arith(op, l->value, r->value, out);
}

// The target stays located: its value words are overwritten with the fetched right side, and
// c_store writes them through its location. The assignment's own value is the words as stored.
int eval_assign(c_node* n) {
  c_node* target = n->first;
  if (!fetch(n->third)) return 0;
  c_value& t = target->value;
  // The target's location is the node's own: evaluated, not fetched.
  for (int k = 0; k < 5; ++k) t.v[k] = n->third->value.v[k];
  if (c_family_kind() == C_KIND_32 && c_base(t.type) == CT_DOUBLE && c_level(t.type) == 0) t.v[0] &= ~0x1FFFFFu;
  if (c_store(t) == 0) return 0;
  for (int k = 0; k < 5; ++k) n->value.v[k] = t.v[k];
  return 1;
}

// The object's address for "." and "->".
int eval_member(c_node* n) {
  c_value& object = n->first->value;
  // A bit-field member takes no byte offset here; any other member takes the offset from the third
  // operand's word 3.
  const uint32_t offset = n->value.sclass == SC_BIT_FIELD ? 0 : n->third->value.v[3];
  uint32_t space = 0, address = 0;
  // For -> the fetched pointer gives the address and memory_model() gives the space. For . a
  // located object uses its resolved location, while an unlocated one carries its address and
  // space in words 3 and 4.
  if (n->op == CT_ARROW) {
    if (!fetch(n->first)) return 0;
    address = object.v[3];
    space = static_cast<uint32_t>(memory_model());
  } else if (object.located != 0) {
    if (!location_of(object, space, address)) return 0;
  } else {
    address = object.v[3];
    space = object.v[4];
  }
  n->value.address = (address + offset) & c_family->address;
  n->value.space = space;
  return 1;
}

// Fetches the operand and steps it by one element for pointers, or by c_one of its type through
// the float or integer rules. It stores the new value back and shows the new value for prefix
// forms and the old one for postfix forms. With x = 5, x++ gives 5 and ++x gives 6, and both leave
// 6.
int eval_step(c_node* n) {
  c_node* operand = n->middle;
  if (!fetch(operand)) return 0;
  const c_value old = operand->value;
  c_value one;
  c_one(old.type, one);
  c_value next = old;
  const bool increment = n->op == CN_POST_INC || n->op == CN_PRE_INC;
  if (c_is_pointer(old.type)) {
    const uint32_t size = element_size(old.type, old);
    next.v[3] = (increment ? old.v[3] + size : old.v[3] - size) & c_family->address;
  } else if (c_is_float_type(old.type)) {
    if (float_arith(increment ? '+' : '-', old, one, next) == 0) return 0;
  } else if (integer_arith(increment ? '+' : '-', old, one, next) == 0) {
    return 0;
  }
  operand->value = next;
  if (c_store(operand->value) == 0) return 0;
  const bool pre = n->op == CN_PRE_INC || n->op == CN_PRE_DEC;
  const c_value& shown = pre ? operand->value : old;
  for (int k = 0; k < 5; ++k) n->value.v[k] = shown.v[k];
  return 1;
}

int eval_unary(c_node* n) {
  c_node* m = n->middle;
  c_value& out = n->value;
  switch (n->op) {
    case '&':
    case CN_ARRAY_TO_POINTER:
    case CN_FUNCTION_TO_POINTER: {
      uint32_t space = 0, address = 0;
      // A function's address is taken from its own address field with space 0. Any other operand
      // needs a location, resolved for frame-relative classes.
      if (c_is_function(m->value.type)) {
        address = m->value.address;
        space = 0;
      } else if (!location_of(m->value, space, address)) {
        return 0;
      }
      out.v[3] = address & c_family->address;
      out.v[4] = space;
      return 1;
    }
    case '*':
      // Dereference only records the pointer's address and space; the value pointed at is fetched
      // when used.
      if (!fetch(m)) return 0;
      out.address = m->value.v[3] & c_family->address;
      out.space = m->value.v[4];
      return 1;
    // sizeof reads the operand's type and never fetches it; pending_operand marks that operand
    // ready unevaluated.
    case CT_SIZEOF: set_int(out, static_cast<uint64_t>(c_sizeof_words(m->value))); return 1;
    case CN_POST_INC:
    case CN_PRE_INC:
    case CN_POST_DEC:
    case CN_PRE_DEC: return eval_step(n);
    // A started call gives 2, so c_eval_loop pushes this node back and stops until the run ends.
    case CN_CALL: return call_starter(n) != 0 ? 2 : 0;
    default: break;
  }
  if (!fetch(m)) return 0;
  switch (n->op) {
    case '+':
      for (int k = 0; k < 5; ++k) out.v[k] = m->value.v[k];
      return 1;
    case '-': {
      c_value negated;
      c_negate(m->value, negated);
      for (int k = 0; k < 5; ++k) out.v[k] = negated.v[k];
      return 1;
    }
    case '~': set_int(out, ~c_int_raw(m->value)); return 1;
    case '!': set_truth(out, c_is_zero(m->value) != 0); return 1;
    default: c_internal_error(SOURCE, __LINE__); return 0;
  }
}

// 1 evaluated, 2 a target call started, 0 failed.
int c_eval_node(c_node* n) {
  // Only the chosen branch is fetched; pending_operand already marked the other one ready without
  // evaluating it.
  if (n->op == CN_CONDITIONAL) {
    c_node* chosen = c_is_zero(n->first->value) == 0 ? n->middle : n->third;
    if (!fetch(chosen)) return 0;
    for (int k = 0; k < 5; ++k) n->value.v[k] = chosen->value.v[k];
    return 1;
  }
  // Nodes with both first and third follow the binary path. For a cast, first only holds the type,
  // so only third is fetched.
  if (n->first != nullptr && n->third != nullptr) {
    switch (n->op) {
      case '=': return eval_assign(n);
      case '.':
      case CT_ARROW: return eval_member(n);
      case CN_CAST: {
        if (!fetch(n->third)) return 0;
        c_value converted;
        if (c_convert(n->third->value, n->value.type, converted) == 0) return 0;
        for (int k = 0; k < 5; ++k) n->value.v[k] = converted.v[k];
        return 1;
      }
      case CN_SUBSCRIPT: {
        c_node* p = c_is_pointer(n->first->value.type) ? n->first : n->third;
        c_node* i = p == n->first ? n->third : n->first;
        if (!fetch(p) || !fetch(i)) return 0;
        // Either operand may be the pointer, so p[3] and 3[p] give the same address: the index
        // times the element size, plus the pointer's address, masked, in the pointer's space.
        const uint64_t address = uint64_t{i->value.v[3]} * element_size(p->value.type, p->value) + p->value.v[3];
        n->value.address = static_cast<uint32_t>(address) & c_family->address;
        n->value.space = p->value.v[4];
        return 1;
      }
      case '#':
        // The address comes from the first operand and the third's low word goes into dims[0],
        // leaving the node located.
        if (!fetch(n->first) || !fetch(n->third)) return 0;
        n->value.address = n->first->value.v[3] & c_family->address;
        n->value.space = n->first->value.v[4];
        n->value.dims[0] = n->third->value.v[3];
        return 1;
      default: return eval_binary_value(n);
    }
  }
  if (n->middle != nullptr) return eval_unary(n);
  // Nodes with op 0 start ready and are never evaluated, so any node reaching here without operand
  // links is an internal error.
  c_internal_error(SOURCE, __LINE__);
  return 0;
}

// The first operand the node still waits for: call arguments, then first,
// middle, third; short-circuits mark the skipped operand ready.
c_node* pending_operand(c_node* n) {
  // A call's arguments come before its other operands, each in turn.
  if (n->op == CN_CALL && n->middle != nullptr)
    for (c_node* arg : n->middle->args)
      if (arg->ready == 0) return arg;
  // Once the first operand is ready, the skipped operand is marked ready unevaluated: the third
  // for 303 on a zero first and for 302 on a non-zero first, and the unchosen branch of ?:.
  if (n->first != nullptr && n->first->ready != 0) {
    if (n->op == 303 || n->op == 302) {
      const bool zero = c_is_zero(n->first->value) != 0;
      if (zero == (n->op == 303)) n->third->ready = 1;
    } else if (n->op == CN_CONDITIONAL) {
      const bool zero = c_is_zero(n->first->value) != 0;
      (zero ? n->middle : n->third)->ready = 1;
    }
  }
  if (n->op == CT_SIZEOF) n->middle->ready = 1;
  for (c_node* operand : {n->first, n->middle, n->third})
    if (operand != nullptr && operand->ready == 0) return operand;
  return nullptr;
}

// Pops a node and, while it still waits for an operand, pushes the node back with the operand on
// top, so operands finish before their node without host recursion. Returns 0 on an empty stack, a
// failed push or a failed node, and 2 after a started call, leaving the node on the stack for
// c_eval_again. Returns 1 when a finished node is the last on the stack; it is pushed back so its
// value stays on top.
int c_eval_loop() {
  for (;;) {
    c_node* n = c_node_pop();
    if (n == nullptr) return 0;
    if (n->ready == 0) {
      if (c_node* operand = pending_operand(n)) {
        if (!c_node_push(n) || !c_node_push(operand)) return 0;
        continue;
      }
      const int result = c_eval_node(n);
      if (result == 0) return 0;
      n->ready = 1;
      if (result == 2) {
        c_node_push(n);
        return 2;
      }
    }
    if (c_node_stack_count() == 0) {
      c_node_push(n);
      return 1;
    }
  }
}

// Used when a tree has no node list: it sets readiness the same way by following every link, call
// arguments included.
void mark_leaves(c_node* n) {
  // Iterative: a tree may be deeper than the host stack likes.
  std::vector<c_node*> todo{n};
  while (!todo.empty()) {
    c_node* x = todo.back();
    todo.pop_back();
    if (x == nullptr) continue;
    x->ready = x->op == 0 ? 1 : 0;
    todo.push_back(x->first);
    todo.push_back(x->middle);
    todo.push_back(x->third);
    for (c_node* arg : x->args) todo.push_back(arg);
  }
}

}  // namespace

// Readiness is reset: nodes with op 0 are leaves and start ready, while the others wait. A root
// that is itself a leaf is ready at once without the loop.
int c_eval_tree(c_tree& tree) {
  if (tree.root == nullptr) return 0;
  c_debug_reset();
  for (const auto& node : tree.nodes) node->ready = node->op == 0 ? 1 : 0;
  if (tree.nodes.empty()) mark_leaves(tree.root);
  c_node_stack_reset();
  c_node_push(tree.root);
  if (tree.root->op == 0) return 1;
  return c_eval_loop();
}

int c_eval_again() { return c_eval_loop(); }

// Out of scope the condition is false without evaluation. Otherwise errors are kept quiet and the
// node stack is held for the walk. A failure, a started call, or a result that is not integral or
// pointer counts as false.
bool c_condition_holds(c_tree& tree) {
  if (c_scope_matches(tree.scope_function, tree.scope_block) == 0) return false;
  c_error_quiet(true);
  c_node_stack_hold();
  bool holds = false;
  if (c_eval_tree(tree) == 1) {
    c_value& v = tree.root->value;
    if ((c_is_integral(v.type) || c_is_pointer(v.type)) && c_fetch(v) != 0) holds = c_int_raw(v) != 0;
  }
  c_node_stack_release();
  c_error_quiet(false);
  return holds;
}

c_call_starter set_c_call_starter(c_call_starter starter) {
  // std::exchange hands back the previous hook, and a null argument puts the default back.
  return std::exchange(call_starter, starter != nullptr ? starter : no_call_starter);
}

