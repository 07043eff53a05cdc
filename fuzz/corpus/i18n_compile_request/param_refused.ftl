# @param {int} $n Number
m = { $n }
