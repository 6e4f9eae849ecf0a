/*
 * One emitter, created on first use and kept until exit.
 */
#include "PreferenceEvents.h"

namespace quindle {

PreferenceEvents& PreferenceEvents::instance()
{
    static PreferenceEvents events;
    return events;
}

} // namespace quindle
