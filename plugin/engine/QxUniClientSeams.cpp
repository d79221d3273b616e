// The randomiser's entry point. Until it lands it changes nothing.
#include "QxUniClient.h"

void QxUniClient::runRandomizer(int32_t) {}
