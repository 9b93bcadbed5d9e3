#include "rhai/engine.h"
