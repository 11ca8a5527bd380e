#pragma once

#include "demo_fixture.h"
#include "profile.h"

#include <gtest/gtest.h>

// A suite whose tests share one demo service, started before its first test and stopped after its
// last; each test starts with no recorded requests and no scripted answers. A suite's own SetUp calls
// DemoSuite::SetUp() first.
class DemoSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo_ = new DemoFixture; }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }
    void SetUp() override
    {
        service().clearRequests();
        service().setOverride({});
    }

    static demo::DemoService& service() { return demo_->service(); }
    // Points a profile at the demo as the demo DJ, signed in: domain, data path, user and password.
    static void pointAtDemo(Tprofile& profile)
    {
        profile.domain = demo_->domain();
        profile.path = QString::fromStdString(demo_->options().dataPath);
        profile.user = QString::fromStdString(demo_->options().user);
        profile.password = QString::fromStdString(demo_->options().password);
    }

    static inline DemoFixture* demo_ = nullptr;
};
