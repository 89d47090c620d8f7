#include "compose/decoder.h"

namespace vexa {
DecodeState decode;
}
