// The one error of the disk builder: a request it cannot or will not build.
#pragma once
#include <stdexcept>
#include <string>

namespace diskimage {

class BuildError : public std::runtime_error {
public:
    explicit BuildError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace diskimage
