a-b.c
 local t = {} for i = 1, 10 do t[i] = i end coroutine.yield(t[3]) StopScript(-1)