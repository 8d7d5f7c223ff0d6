// In the sanitizer build every test object carries both sanitizers' checks,
// as the library does: the library's header code is compiled into the test
// objects that include it, and the linker may keep such a copy of an inline
// function for the library's own calls too. Each case below does one kind of
// undefined behaviour or bad memory access in this test object's own code
// (in inline functions, as a library header's are), in a child, and expects
// the sanitizer's report and the child's end. The plain build has none of
// these cases: there the behaviour is undefined.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

#ifdef ZORV_SANITIZED

namespace {

// Values the compiler cannot see through, so that each fault happens at run
// time and draws no warning.
volatile int zero = 0, four = 4, forty = 40, int_max = INT_MAX;

inline int add_one(int v) { return v + 1; }
inline int shift(int v, int by) { return v << by; }
inline int divide(int a, int b) { return a / b; }

struct TABLE {
  int cells[4];
  int after;  // so that cells[4] is still inside the object
  int at(int i) const { return cells[i]; }
};
inline int first_cell(const TABLE* table) { return table->cells[0]; }

inline int load(const unsigned char* bytes) { return *reinterpret_cast<const int*>(bytes); }

enum CHOICE { kYes, kNo };
inline bool is_yes(const CHOICE* choice) { return *choice == kYes; }
inline bool truth(const bool* b) { return *b; }

struct BASE {
  virtual ~BASE() = default;
};
struct DERIVED : BASE {
  int value = 1;
};
struct OTHER : BASE {};
inline int value_of(BASE* b) { return static_cast<DERIVED*>(b)->value; }

inline int ends_nowhere(int v) {
  if (v > 0) return v;
  __builtin_unreachable();
}
inline const char* advance(const char* p, int by) { return p + by; }
inline int trailing_zeros(unsigned v) { return __builtin_ctz(v); }

// At -Og the allocation's size is seen where the load is: the object-size
// check, the one that needs the optimiser, sees the load pass its end (which
// the optimiser warns of too).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
inline int second_of_four_bytes() {
  void* block = std::malloc(4);
  std::memset(block, 0, 4);
  asm volatile("" : : "r"(block) : "memory");  // kept: no optimiser drops it
  const int v = static_cast<const int*>(block)[1];
  std::free(block);
  return v;
}
#pragma GCC diagnostic pop

__attribute__((noinline)) int read_at(const int* p, int i) { return p[i]; }

int sink;  // where a faulty result goes, so that the fault is not dropped

struct FAULT {
  const char* name;
  const char* report;  // what the sanitizer's report says
  std::function<void()> run;
};

}  // namespace

TEST(Sanitizers, EveryFaultInATestObjectIsReportedAndEndsTheProgram) {
  const FAULT faults[] = {
      {"signed overflow", "runtime error: signed integer overflow", [] { sink = add_one(int_max); }},
      {"shift", "runtime error: shift exponent 40", [] { sink = shift(1, forty); }},
      {"division by zero", "runtime error: division by zero", [] { sink = divide(1, zero); }},
      {"index", "runtime error: index 4 out of bounds", [] {
         TABLE table{};
         sink = table.at(four);
       }},
      {"null", "runtime error: member access within null pointer", [] {
         const TABLE* volatile none = nullptr;
         sink = first_cell(none);
       }},
      {"alignment", "runtime error: load of misaligned address", [] {
         alignas(int) unsigned char bytes[8] = {};
         sink = load(bytes + 1 + zero);
       }},
      {"bool", "is not a valid value for type", [] {
         bool b;
         const unsigned char two = static_cast<unsigned char>(2 + zero);
         std::memcpy(&b, &two, 1);
         sink = truth(&b);
       }},
      {"enum", "is not a valid value for type", [] {
         CHOICE c;
         const int seven = 7 + zero;
         std::memcpy(&c, &seven, sizeof c);
         sink = is_yes(&c);
       }},
      {"dynamic type", "does not point to an object of type", [] {
         OTHER other;
         BASE* volatile b = &other;
         sink = value_of(b);
       }},
      {"unreachable", "runtime error: execution reached an unreachable program point",
       [] { sink = ends_nowhere(zero); }},
      {"pointer overflow", "runtime error: pointer index expression", [] {
         const char* volatile top = reinterpret_cast<const char*>(UINTPTR_MAX - 1);
         sink = advance(top, four) != nullptr;
       }},
      {"builtin", "runtime error: passing zero to ctz()", [] { sink = trailing_zeros(zero); }},
      {"object size", "insufficient space for an object of type", [] { sink = second_of_four_bytes(); }},
      {"heap overflow", "AddressSanitizer: heap-buffer-overflow", [] {
         std::vector<int> cells(4);
         sink = read_at(cells.data(), four);
       }},
      {"use after free", "AddressSanitizer: heap-use-after-free", [] {
         int* volatile cell = new int(1);
         delete cell;
         sink = read_at(cell, zero);
       }},
      {"stack overflow", "AddressSanitizer: stack-buffer-overflow", [] {
         int cells[4] = {};
         sink = read_at(cells, four);
       }},
      {"use after scope", "AddressSanitizer: stack-use-after-scope", [] {
         const int* volatile gone;
         {
           int cell = 1;
           gone = &cell;
         }
         sink = read_at(gone, zero);
       }},
  };
  for (const FAULT& f : faults) {
    SCOPED_TRACE(f.name);
    const zt::ChildResult r = zt::run_in_child([&] {
      f.run();
      std::fputs("no report\n", stdout);
    });
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(f.report), std::string::npos) << r.err;
  }
}

#endif  // ZORV_SANITIZED
