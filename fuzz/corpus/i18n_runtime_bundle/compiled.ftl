t0 = Hello, { NUVRA_TEXT($name) }!
t1 = { SLOT($name) } and { NUMBER($n, profile: "plain") }
t2 = { NUVRA_PLURAL($count, exact: "0:exact-5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9") ->
    [exact-5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9] No mail
    [one] One mail
    *[other] { NUMBER($count, profile: "plain") } mails
 }
t3 = { NUVRA_PLURAL($n, mode: "ordinal") ->
    [one] st
    [two] nd
    *[other] th
 }
t4 = { t0 } { t2 } { term-1 }
term-1 = Brand
