match a, *b:
    case (x, y,), z,:
        pass
    case ((1)):
        pass
    case []:
        pass
    case ():
        pass
    case {}:
        pass
