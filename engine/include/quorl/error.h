// Errors and programming-error panics shared by the whole engine.
//
// A fallible operation returns quorl::Result<T> (std::expected<T, Error>). An Error holds a chain of
// messages, outermost first: a caller that adds meaning wraps it with context("…"), and full() joins
// the chain with ": " for display. Errors that callers must tell apart carry a Code; nobody matches
// on message text.
//
// A Panic is a programming error (a built-in pattern that does not compile, a broken invariant). It
// is thrown, never returned, and caught only at thread entry points and the command boundary.
#pragma once

#include <expected>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorl {

class Error {
public:
    // Distinguishable error classes. Generic covers every error that callers only show.
    enum class Code {
        Generic,
        NeedsOcr,      // a document without a text layer: it must go through OCR first
        Scanned,       // a PDF whose pages are images
        Cancelled,     // the user or a newer request stopped the work
        Unsupported,   // a file kind or feature this build cannot handle
        Password,      // a document that needs a password
        TooLarge,      // an input over one of the size or count caps
        NotFound,      // a file, library or symbol that is not there
        Verification,  // downloaded bytes that do not match their size, hash or signature
        Network,       // a transfer that failed or did not complete
    };

    explicit Error(std::string message, Code code = Code::Generic) : chain_{std::move(message)}, code_(code) {}

    // Adds an outer message; the code is kept.
    Error& context(std::string outer) & {
        chain_.insert(chain_.begin(), std::move(outer));
        return *this;
    }
    Error&& context(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }

    // The outermost message.
    const std::string& message() const { return chain_.front(); }
    // Every message, outermost first, joined with ": ".
    std::string full() const {
        std::string out;
        for (const auto& m : chain_) {
            if (!out.empty()) out += ": ";
            out += m;
        }
        return out;
    }
    const std::vector<std::string>& chain() const { return chain_; }
    Code code() const { return code_; }

private:
    std::vector<std::string> chain_;
    Code code_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail("message");`
inline std::unexpected<Error> fail(std::string message, Error::Code code = Error::Code::Generic) {
    return std::unexpected<Error>(Error(std::move(message), code));
}

class Panic : public std::logic_error {
public:
    Panic(const std::string& message, std::source_location where) : std::logic_error(message), where_(where) {}
    const std::source_location& where() const { return where_; }

private:
    std::source_location where_;
};

// Throws a Panic that records the caller's source location.
[[noreturn]] inline void panic(const std::string& message,
                               std::source_location where = std::source_location::current()) {
    throw Panic(message, where);
}

}  // namespace quorl
