type X[T: int = str, *Ts = *tuple[int], **P = [int]] = list[T]
