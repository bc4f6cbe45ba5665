#pragma once
// A library opened at run time rather than linked: a program maps it only once
// it first needs it, and one that cannot be opened is an error of the feature
// that wanted it, not a program that does not start. Kept open for the
// program's life, so the functions found in it stay valid.

#include <string>

namespace image {

class SharedLibrary {
 public:
  // Opens the library by its run-time name (its SONAME); ok() says whether it worked.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool ok() const { return handle_ != nullptr && error_.empty(); }
  // Why the library or one of its functions could not be found: "NAME: reason".
  const std::string& error() const { return error_; }

  // The function of that name; null (and error() set, ok() false from then on)
  // when the library lacks it.
  template <typename Function>
  void find(Function*& function, const std::string& name) {
    function = reinterpret_cast<Function*>(find_address(name));
  }

 private:
  void* find_address(const std::string& name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace image
