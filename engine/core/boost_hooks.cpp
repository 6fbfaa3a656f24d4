// The program is built without exceptions, so boost hands every error it would throw to these hooks.
// They must not return (boost declares them noreturn and carries on as if the throw happened), so
// they report the error and stop the program.

#include <boost/throw_exception.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace boost {

void throw_exception(std::exception const& e) {
  std::fprintf(stderr, "boost error: %s\n", e.what());
  std::fflush(stderr);
  std::abort();
}

void throw_exception(std::exception const& e, boost::source_location const& location) {
  std::fprintf(stderr, "boost error: %s at %s:%d (%s)\n", e.what(), location.file_name(),
               static_cast<int>(location.line()), location.function_name());
  std::fflush(stderr);
  std::abort();
}

}  // namespace boost
