-brand = { $case ->
    [gen] Firefox's
   *[nom] Firefox
 }
    .gender = masculine
a = { -brand(case: "gen") } { -brand.gender -> [masculine] he *[other] it }
b = { c } { a.title }
    .title = { b }
c = { b }
d = { { { "x\u00e9\U01F600" } } } { 1.50 } { $x } { $missing } { NOPE() }
m0 = x
m1 = { m0 }{ m0 }
m2 = { m1 }{ m1 }
m3 = { m2 }{ m2 }
m4 = { m3 }{ m3 }
m5 = { m4 }{ m4 }
m6 = { m5 }{ m5 }
m7 = { m6 }{ m6 }
m8 = { NUVRA_TEXT(m7) }{ NUVRA_PLURAL(m7) }
