match x:
    case 1 | -2 | 3.5 | -1+2j | 'a' 'b' | b'c':
        pass
    case None | True | False:
        pass
