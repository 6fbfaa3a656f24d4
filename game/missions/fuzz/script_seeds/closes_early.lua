close
 end function X() return 1