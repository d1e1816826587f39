// Engines on their threads: start, stop and the report of their end.
#include "convert/tests/engine_testing.h"

namespace {} // namespace
