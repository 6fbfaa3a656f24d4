#include "libs/flinta/generic_character.h"
