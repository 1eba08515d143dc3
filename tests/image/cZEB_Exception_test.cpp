// The render exception: thrown for renderer failures, never for the host's abort.
#include <gtest/gtest.h>

#include "core/core_fixture.h"
#include "image/cZEB_Exception.h"
#include "renderer/system/ZvStatus.h"

// A status that carries the error flag raises an exception that can be caught as the model's base
// class, while -1 and 0 return quietly.
TEST(RenderException, CarriesTheStatusAndPassesAsTheModelsException) {
    EXPECT_NO_THROW(ThrowRenderError(-1));
    EXPECT_NO_THROW(ThrowRenderError(0));
    auto e = core_test::Catch<cQLOException>([] { ThrowRenderError(NO_MEMORY | RENDER_ERROR); });
    ASSERT_NE(e, nullptr);
    auto* render = dynamic_cast<cZEB_Exception*>(e.get());
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->GetStatus(), NO_MEMORY | RENDER_ERROR);
    // The object reports the base's runtime class, so dynamic_cast above tells the two types
    // apart.
    EXPECT_EQ(e->GetRuntimeClass(), RUNTIME_CLASS(cQLOException));
    char text[cZEB_Exception::kTextSize];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_NE(std::string(text).find("error"), std::string::npos) << text;
}
