# @param {int} $count
emails = { $count ->
    [0] No mail
    [one] One mail
   *[other] { NUMBER($count, profile: "plain") } mails
}
# @param {Slot} $link
# @param {str} $who
hello = Hi { $who }, see { $link }
    .title = { -brand } { emails }
-brand = Nuvra
long =
      first line
    second { "lit" } end
        third
# @param {int} $n
place = { NUMBER($n, type: "ordinal") ->
    [one] {$n}st
   *[other] line
        more
}
