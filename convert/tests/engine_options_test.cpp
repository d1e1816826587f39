// The option table and the target presets.
#include "convert/tests/engine_testing.h"

namespace {} // namespace
