x = function* () { yield
1; };