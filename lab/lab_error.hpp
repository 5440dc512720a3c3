// The one kind of failure the tool reports: a file (or "(stdin)",
// "(stdout)") and the reason, printed as "arilab: FILE: reason".
#pragma once

#include <stdexcept>
#include <string>

namespace arilab {

class lab_error : public std::runtime_error {
public:
    lab_error(const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason) {}
};

// The system's phrase for the current errno ("No such file or directory").
std::string errno_reason();

}  // namespace arilab
