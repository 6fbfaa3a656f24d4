broken
 if then