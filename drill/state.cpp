// The drill state at start.
#include "drill/state.h"

namespace drill {

void RESETDRILL() {
    I1 = I2 = I3 = J = I5 = I6 = I8 = IANS = 0;
    ST70.clear();
    TXTREC1 = {};
    TXTREC = {};
    CH1 = 0;
    RANS = 0;
    INEXAM = false;
}

}  // namespace drill
