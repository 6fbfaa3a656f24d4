spin
 while true do end