#pragma once

namespace quindle {

// The globe's colour scheme: white dots on a blue sphere for blue backgrounds, or blue dots on a
// pale sphere for white ones.
enum class GlobeInk { whiteOnBlue, blueOnWhite };

} // namespace quindle
