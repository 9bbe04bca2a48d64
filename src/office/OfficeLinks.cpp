#include "office/OfficeBackend.h"
