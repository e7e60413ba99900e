// placeholder
#include "gst_test_support.h"
