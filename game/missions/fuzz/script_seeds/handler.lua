Ramp 2
 print("start", _countdownEnabled) Wait(100) print(GetEntityId(-1))