#include "libs/flinta/character.h"
