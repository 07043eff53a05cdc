match x, y:  # subject
    # above
    case (  # open
        1  # one
        | 2
        # before three
        | 3
    ) if z:
        pass
    case [a, *rest] | (b, c,) as d:
        pass
    case {"k": [v], **  # star
          kw}:
        pass
    case Point(x=0, y=(1 | 2)) | C((q)) | D(  # args
    ):
        pass
    case [
        a  # after a
        as b
    ]:
        pass
    case -1 - 2j | None | _:
        pass
