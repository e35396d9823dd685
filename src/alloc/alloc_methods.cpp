// The allocation methods every engine registers when it is built, in
// order; the first is selected.  A method family adds its details here.
#include "alloc/alloc.h"

const CONFIG_MethodDetails *const ConfigBuiltInMethods[] = {&ConfigDefaultMethod, &ConfigOptimalMethod};
const unsigned ConfigBuiltInMethodCount = 2;
