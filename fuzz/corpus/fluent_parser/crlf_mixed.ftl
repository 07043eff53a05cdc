key =
    a

    b
    .attr = {$x ->
       *[one] One
    }
# c
#
-t = T
