#pragma once

#include <chrono>

namespace quindle {

// Limits of a request whose stages may each stall on their own: reaching the server, opening and
// sending the request (the connection included), waiting for the answer's head, reading its body.
struct StageLimits {
    std::chrono::milliseconds connect{4'000};
    std::chrono::milliseconds open{5'000};
    std::chrono::milliseconds head{5'000};
    std::chrono::milliseconds body{5'000};
};

} // namespace quindle
