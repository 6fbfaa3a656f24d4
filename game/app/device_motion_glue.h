#pragma once

// Connects the device-motion filter to the platform's motion reads, the shell's sensor and screen
// reports and the input map's tilt.

#include "game/app/input_map.h"

// Hands the platform's motion reads to the filter, makes allowed its allowed switch and points
// the input map's motion source at it.
void InstallDeviceMotion(bool allowed);
// The input map's motion source: the filter's reading; false when there is no filter.
bool ReadDeviceMotion(MotionReading* reading);
// The shell's reports.
void OnMotionAvailable(bool accelerometer, bool gyroscope);
void OnScreenRotation(int rotation);
