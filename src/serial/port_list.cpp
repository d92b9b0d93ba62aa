// What the port lists of all systems share: the order of the names.
#include <algorithm>
#include <cctype>

#include "serial/port_list.h"

namespace velt {

bool NaturalLess(const std::string& A, const std::string& B) {
  size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    if (std::isdigit(static_cast<unsigned char>(A[i])) && std::isdigit(static_cast<unsigned char>(B[j]))) {
      size_t ei = i, ej = j;
      while (ei < A.size() && std::isdigit(static_cast<unsigned char>(A[ei]))) ++ei;
      while (ej < B.size() && std::isdigit(static_cast<unsigned char>(B[ej]))) ++ej;
      const std::string x = A.substr(i, ei - i), y = B.substr(j, ej - j);
      // A run of zeros only makes find_first_not_of return npos; min turns that into the run's
      // length, so "00" becomes empty and equals "0".
      const std::string xs = x.substr(std::min(x.find_first_not_of('0'), x.size()));
      const std::string ys = y.substr(std::min(y.find_first_not_of('0'), y.size()));
      // Without leading zeros the longer run is the larger number, so 2 sorts before 10 without a
      // conversion that could overflow.
      if (xs.size() != ys.size()) return xs.size() < ys.size();
      if (xs != ys) return xs < ys;
      i = ei;
      j = ej;
    } else {
      if (A[i] != B[j]) return A[i] < B[j];
      ++i;
      ++j;
    }
  }
  // Equal names give false, as std::sort requires; COM1 precedes COM1a.
  return A.size() - i < B.size() - j;
}

}  // namespace velt
