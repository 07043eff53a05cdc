
		x = /[/"]/g;

		  return /"/.test(s)
