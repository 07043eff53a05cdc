x = class { a
  b };